/*
 * A small client of libzil.lib.so for the reference's cases: it issues
 * requests and reports the errno they end with (0 for success), and makes
 * the buffers and contexts a case needs.
 */
#ifndef ZIL_TESTS_DOCS_REFERENCE_DEVICE_H
#define ZIL_TESTS_DOCS_REFERENCE_DEVICE_H

#include <cerrno>
#include <cstdint>
#include <vector>

#include "zil.h"
#include "zil_i915.h"

namespace Zil::Test::Reference
{

/* The errno a request ends with, 0 when it succeeds. */
inline int request(unsigned long code, void *arg)
{
	errno = 0;
	return zilIoctl(-1, code, arg) == 0 ? 0 : errno;
}

/* The errno of a status result (0 or the negated errno). */
inline int status(int result)
{
	return result < 0 ? -result : 0;
}

inline std::uint32_t buffer(std::uint64_t size = 4096)
{
	zil_i915_gem_create create{};
	create.size = size;
	return request(ZIL_IOCTL_I915_GEM_CREATE, &create) ? 0 : create.handle;
}

inline std::uint32_t context()
{
	zil_i915_gem_context_create create{};
	return request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create) ? 0 : create.ctx_id;
}

inline void *mapping(std::uint32_t handle)
{
	zil_i915_gem_mmap map{};
	map.handle = handle;
	return request(ZIL_IOCTL_I915_GEM_MMAP, &map) ? nullptr
	                                              : reinterpret_cast<void *>(map.addr_ptr);
}

/* A buffer holding these commands. */
inline std::uint32_t batch(std::vector<std::uint32_t> const &commands)
{
	std::uint32_t const handle = buffer();
	if (auto *dwords = static_cast<std::uint32_t *>(mapping(handle)))
		for (std::size_t i = 0; i < commands.size(); i++)
			dwords[i] = commands[i];
	return handle;
}

/* A buffer holding only MI_BATCH_BUFFER_END. */
inline std::uint32_t batch()
{
	return batch({0x05000000});
}

struct Entry {
	std::uint32_t handle;
	std::uint64_t offset;
	std::uint32_t relocation_count = 0;
};

/* EXECBUFFER2 of the entries (the batch last) in context ctx_id. */
inline int execute(std::uint64_t ctx_id, std::vector<Entry> const &entries,
                   std::uint64_t flags = ZIL_I915_EXEC_NO_RELOC)
{
	std::vector<zil_i915_gem_exec_object2> objects(entries.size());
	for (std::size_t i = 0; i < entries.size(); i++) {
		objects[i].handle = entries[i].handle;
		objects[i].offset = entries[i].offset;
		objects[i].relocation_count = entries[i].relocation_count;
	}
	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects.data());
	exec.buffer_count = std::uint32_t(objects.size());
	exec.flags = flags;
	exec.rsvd1 = ctx_id;
	return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
}

} // namespace Zil::Test::Reference

#endif
