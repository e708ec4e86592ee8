/*
 * Orvane::retry: runs an operation; when it raises EXC, runs the handler and
 * runs the operation again. 'attempts' limits the runs of the operation:
 * ~0U means no limit, 0 raises EXC at once without running it, and a finite
 * limit that is used up raises EXC to the caller. Other exceptions pass.
 */
#ifndef ORVANE_FRAMEWORK_RETRY_H
#define ORVANE_FRAMEWORK_RETRY_H

namespace Orvane
{

template <typename EXC, typename FUNC, typename HANDLER>
auto retry(FUNC const &func, HANDLER const &handler, unsigned attempts = ~0U) -> decltype(func())
{
	for (unsigned i = 0; attempts == ~0U || i < attempts; i++) {
		try {
			return func();
		} catch (EXC const &) {
			handler();
		}
	}
	throw EXC();
}

} // namespace Orvane

#endif
