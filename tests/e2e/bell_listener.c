/* Counts the X bells rung on a display, for the end-to-end tests: the program's
 * alert sound reaches the X server as one bell.
 *
 *   bell_listener LOGFILE
 *
 * Connects to $DISPLAY, asks the XKB extension for bell notifications and
 * appends one line to LOGFILE per bell ("bell <server time in ms>"). Once it
 * listens it writes "ready" to standard output and flushes it, so whoever
 * started it knows that no bell from then on can be missed. Runs until killed
 * or until the display goes away. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    int major = XkbMajorVersion, minor = XkbMinorVersion, event_base = 0, error_base = 0, opcode = 0;
    Display* display = XkbOpenDisplay(NULL, &event_base, &error_base, &major, &minor, NULL);
    if (!display) {
        fprintf(stderr, "bell_listener: cannot open the display or it has no XKB\n");
        return 1;
    }
    if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "bell_listener: no XKB extension\n");
        return 1;
    }
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
        fprintf(stderr, "bell_listener: cannot select bell events\n");
        return 1;
    }
    XSync(display, False);
    FILE* log = fopen(argv[1], "a");
    if (!log) {
        perror(argv[1]);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != event_base) continue;
        const XkbEvent* xkb = (const XkbEvent*)&event;
        if (xkb->any.xkb_type != XkbBellNotify) continue;
        fprintf(log, "bell %lu\n", (unsigned long)xkb->bell.time);
        fflush(log);
    }
}
