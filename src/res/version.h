// The program's version, read by the resource script.
#pragma once

#define ZEMBRIK_VERSION_MAJOR 1
#define ZEMBRIK_VERSION_MINOR 0
#define ZEMBRIK_VERSION_PATCH 0
#define ZEMBRIK_VERSION_BUILD 0
#define ZEMBRIK_VERSION_TEXT "1.0.0.0"
