/*
 * The facade's user ids and page size. Tests may replace the ids.
 */
#include <atomic>
#include <unistd.h>

#include "host/libc/id_overrides.h"
#include "orvane/libc.h"

namespace
{

/* -1: the real id */
std::atomic<long long> euid_override{-1}, uid_override{-1}, gid_override{-1};

template <typename T> T id_or(std::atomic<long long> const &override_value, T real)
{
	// Zero is a valid override, so a process can appear as root; only negative values select the
	// real id.
	long long const v = override_value.load(std::memory_order_relaxed);
	return v < 0 ? real : T(v);
}

} // namespace

extern "C" {

int orvane_libc_getpagesize(void)
{
	long const size = ::sysconf(_SC_PAGESIZE);
	// sysconf returns -1 on failure, and 4096 then stands in.
	return size > 0 ? int(size) : 4096;
}

uid_t orvane_libc_getuid(void)
{
	return id_or(uid_override, ::getuid());
}

uid_t orvane_libc_geteuid(void)
{
	// orvane_libc_chown and orvane_libc_mknod decide by this id, so an override changes what they
	// permit, not just what is reported.
	return id_or(euid_override, ::geteuid());
}

gid_t orvane_libc_getgid(void)
{
	return id_or(gid_override, ::getgid());
}

gid_t orvane_libc_getegid(void)
{
	return id_or(gid_override, ::getegid());
}

} // extern "C"

void Orvane::Host::override_id(Facade_id which, long long id)
{
	std::atomic<long long> &slot = which == Facade_id::EUID  ? euid_override
	                               : which == Facade_id::UID ? uid_override
	                                                         : gid_override;
	// Any negative id is stored as -1. The change holds for the whole process from the next call
	// on.
	slot = id < 0 ? -1 : id;
}
