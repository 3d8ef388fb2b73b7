/* Logs every change of the screen's pixels, for the benchmarks: the moment a
 * program's window shows new pixels is seen here without polling the screen,
 * so watching costs the watched program nothing.
 *
 *   damage_listener LOGFILE
 *
 * Connects to $DISPLAY, asks the DAMAGE extension for every rectangle drawn on
 * the root window or its children, and appends one line per rectangle to
 * LOGFILE: "<ms> <x> <y> <w> <h>", where ms is CLOCK_MONOTONIC_RAW in
 * milliseconds when the event arrived. Wine's performance counter reads the
 * same clock, so the times compare with QueryPerformanceCounter in a program
 * under Wine. Once it listens it writes "ready" to standard output. Runs until
 * killed or until the display goes away. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <stdio.h>
#include <time.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "damage_listener: cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "damage_listener: no DAMAGE extension\n");
        return 1;
    }
    XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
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
        if (event.type != event_base + XDamageNotify) continue;
        const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
        fprintf(log, "%.3f %d %d %d %d\n", now_ms(), damage->area.x, damage->area.y, damage->area.width,
                damage->area.height);
        if (XPending(display) == 0) fflush(log);
    }
}
