/*
 * Base of the exceptions that platform facilities raise.
 */
#ifndef ORVANE_PLATFORM_EXCEPTION_H
#define ORVANE_PLATFORM_EXCEPTION_H

namespace Orvane
{

/* Not polymorphic: exceptions are told apart by their type when caught,
 * and catching one by value must not slice anything. */
struct Exception {
};

/* The component's own budget cannot cover a quota upgrade or allocation. */
struct Out_of_ram : Exception {
};
struct Out_of_caps : Exception {
};

/* A service refuses to open a session (the platform is not set up to
 * offer it). */
struct Service_denied : Exception {
};

/* Quota amounts moved into a session by an upgrade. */
struct Ram_quota {
	unsigned long value;
};
struct Cap_quota {
	unsigned long value;
};

} // namespace Orvane

#endif
