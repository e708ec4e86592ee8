/*
 * The host platform's status: it runs once its settings are read; they are
 * read from the environment on first use, and every value read so far
 * starts it.
 */
#include "orvane/platform_status.h"

int Orvane::platform_status() noexcept
{
	return 0;
}
