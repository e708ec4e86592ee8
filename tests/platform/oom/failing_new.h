#ifndef TESTS_PLATFORM_OOM_FAILING_NEW_H
#define TESTS_PLATFORM_OOM_FAILING_NEW_H

namespace Failing_new
{

/* The nth allocation of this thread from now on fails (nth >= 1). */
void arm(long nth);

/* Stops failing; whether an allocation failed since arm. */
bool disarm();

} // namespace Failing_new

#endif
