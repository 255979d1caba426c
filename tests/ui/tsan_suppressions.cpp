// ThreadSanitizer's defaults for the window tests. Qt is not built with the sanitizer: its locks
// are futexes that it cannot see, so the copies Qt makes through intercepted calls (memmove) under
// those locks would be reported as races. Our own code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
