/* The library's messages: zilMsg (through the installed server info's
 * debug callback) and zilError. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "server_info.h"
#include "zil_core.h"

/* Writes the library's diagnostics. zilMsg asks this helper on each call whether LIBGL_DEBUG
   contains "verbose", so a change in the environment takes effect at once. zilError does not
   depend on that setting and prints to stderr directly. */
static int debug_verbose(void)
{
	const char *debug = getenv("LIBGL_DEBUG");

	return debug && strstr(debug, "verbose");
}

/* With verbose debugging on, a message goes to the callback or, without one, to stderr. With it
   off, the callback still gets the message, but without a callback nothing is printed. */
void zilMsg(const char *format, ...)
{
	zilServerInfoPtr const server_info = zil_server_info();
	va_list ap;

	if (debug_verbose()) {
		va_start(ap, format);
		/* A record without a debug callback: the message still goes out. */
		if (server_info && server_info->debug_print)
			server_info->debug_print(format, ap);
		else
			vfprintf(stderr, format, ap);
		va_end(ap);
	} else if (server_info && server_info->debug_print) {
		va_start(ap, format);
		server_info->debug_print(format, ap);
		va_end(ap);
	}
}

/* Takes the library's own codes as well as errno values of either sign, and returns 1 whatever the
   code. */
int zilError(int err, const char *label)
{
	switch (err) {
	case ZIL_ERR_NO_DEVICE:
		fprintf(stderr, "%s: no device\n", label);
		break;
	case ZIL_ERR_NO_ACCESS:
		fprintf(stderr, "%s: no access\n", label);
		break;
	case ZIL_ERR_NOT_ROOT:
		fprintf(stderr, "%s: not root\n", label);
		break;
	case ZIL_ERR_INVALID:
		fprintf(stderr, "%s: invalid args\n", label);
		break;
	default: {
		/* Drops the sign so that strerror gets a positive errno: -13 and 13 print the same text.
		   The library's codes were matched before this point. */
		long number = err < 0 ? -(long)err : (long)err;

		fprintf(stderr, "%s: error %ld (%s)\n", label, number, strerror((int)number));
		break;
	}
	}
	return 1;
}
