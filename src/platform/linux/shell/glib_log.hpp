#pragma once

namespace velnor::platform::gtk {

/// GTK, the web engine and GLib itself log through GLib. This puts their lines in the program's own log, each under
/// its library's domain in lower case ("gtk", "glib-gio"), where the log's filter treats them like any other. A line
/// that ends the process also goes straight to standard error, which the log's writer might not reach in time.
///
/// GLib takes one such writer for the life of the process, so only the first call installs it.
void forward_glib_log();

}  // namespace velnor::platform::gtk
