/*
 * The errno that the backend's boundaries (the request entry, zil_munmap,
 * zil_lseek and the C start) give an exception that no handler of a
 * request answered: ENOMEM when memory or a quota ran out, else the
 * boundary's own number (EINVAL for requests, EIO for the start).
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <string>

#include "backend/boundary_errno.h"
#include "orvane/framework/id_space.h"

namespace
{

struct Case {
	std::string what;
	std::function<void()> raise;
	bool memory;
};

int translated(Case const &c, int otherwise)
{
	try {
		c.raise();
	} catch (...) {
		return Zil::boundary_errno(otherwise);
	}
	return -1;
}

struct Element;

} // namespace

TEST(Boundary_errno, exhausted_memory_and_quotas_are_ENOMEM_every_other_fault_the_boundary_number)
{
	Case const cases[] = {
	        {"session RAM quota", [] { throw Gpu::Session::Out_of_ram(); }, true},
	        {"session capability quota", [] { throw Gpu::Session::Out_of_caps(); }, true},
	        {"component RAM budget", [] { throw Orvane::Out_of_ram(); }, true},
	        {"component capability budget", [] { throw Orvane::Out_of_caps(); }, true},
	        {"an allocator", [] { throw Orvane::Allocator::Out_of_memory(); }, true},
	        {"the host allocator", [] { throw std::bad_alloc(); }, true},
	        {"invalid session state", [] { throw Gpu::Session::Invalid_state(); }, false},
	        {"a conflicting id", [] { throw Gpu::Session::Conflicting_id(); }, false},
	        {"a failed GPU mapping", [] { throw Gpu::Session::Mapping_vram_failed(); }, false},
	        {"an unknown id", [] { throw Orvane::Id_space<Element>::Unknown_id(); }, false},
	        {"anything else", [] { throw 1; }, false},
	};
	for (Case const &c : cases) {
		EXPECT_EQ(translated(c, EINVAL), c.memory ? ENOMEM : EINVAL) << c.what;
		EXPECT_EQ(translated(c, EIO), c.memory ? ENOMEM : EIO) << c.what;
	}
}
