/*
 * Blocks from zilMalloc, owned until they are handed to the caller. Every
 * block is zero-filled; a count of 0 gives no block. A block whose size does
 * not fit zilMalloc's int is refused like a failed allocation, with errno
 * ENOMEM.
 *
 * The copy rule of result arrays: a copy holds exactly the count it is given
 * and is absent when the count is 0, the source is absent or the allocation
 * fails.
 */
#ifndef ZIL_MODE_BLOCK_H
#define ZIL_MODE_BLOCK_H

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "failure.h"
#include "zil_core.h"

namespace Zil::Mode
{

struct Zil_free {
	void operator()(void *block) const noexcept { zilFree(block); }
};

template <class T> using Owned = std::unique_ptr<T, Zil_free>;
template <class T> using Owned_array = std::unique_ptr<T[], Zil_free>;

/* A block of bytes: null for 0 bytes, and null with errno ENOMEM when it
 * cannot be had. */
inline void *try_bytes(std::size_t bytes) noexcept
{
	if (bytes == 0)
		return nullptr;
	if (bytes > static_cast<std::size_t>(INT_MAX)) {
		errno = ENOMEM;
		return nullptr;
	}
	void *block = zilMalloc(static_cast<int>(bytes));
	if (!block)
		errno = ENOMEM;
	return block;
}

template <class T> Owned_array<T> try_array(std::size_t count) noexcept
{
	if (count > static_cast<std::size_t>(INT_MAX) / sizeof(T)) {
		errno = ENOMEM;
		return nullptr;
	}
	return Owned_array<T>(static_cast<T *>(try_bytes(count * sizeof(T))));
}

/* An array of count elements; Failure ENOMEM when a non-zero count gets
 * none. */
template <class T> Owned_array<T> array(std::size_t count)
{
	Owned_array<T> block = try_array<T>(count);
	if (count != 0 && !block)
		fail(ENOMEM);
	return block;
}

/* A new result record of its own type. */
template <class T> Owned<T> record()
{
	Owned<T> block(static_cast<T *>(try_bytes(sizeof(T))));
	if (!block)
		fail(ENOMEM);
	return block;
}

/* A new result record with arrays of its own, released with its own free
 * function until the caller is handed it. */
template <class T> using Result = std::unique_ptr<T, void (*)(T *)>;

template <class T> Result<T> result(void (*release)(T *))
{
	Result<T> block(static_cast<T *>(try_bytes(sizeof(T))), release);
	if (!block)
		fail(ENOMEM);
	return block;
}

/* The copy rule. */
template <class T> Owned_array<T> try_copy(T const *src, std::size_t count) noexcept
{
	if (!src || count == 0)
		return nullptr;
	Owned_array<T> copy = try_array<T>(count);
	if (copy)
		std::memcpy(copy.get(), src, count * sizeof(T));
	return copy;
}

/* The copy rule with the completeness check: Failure ENOMEM when a non-zero
 * count gets no copy. */
template <class T> Owned_array<T> copy(T const *src, std::size_t count)
{
	Owned_array<T> block = try_copy(src, count);
	if (count != 0 && !block)
		fail(ENOMEM);
	return block;
}

} // namespace Zil::Mode

#endif
