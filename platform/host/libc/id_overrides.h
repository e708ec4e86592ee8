/*
 * The user ids that the facade reports in place of the real ones, as the
 * facade's test API sets them. Any thread.
 */
#ifndef ORVANE_HOST_LIBC_ID_OVERRIDES_H
#define ORVANE_HOST_LIBC_ID_OVERRIDES_H

namespace Orvane::Host
{

/* The group id stands for both the real and the effective one. */
enum class Facade_id { EUID, UID, GID };

/* The id reported from now on; a negative one: the real id again. */
void override_id(Facade_id which, long long id);

} // namespace Orvane::Host

#endif
