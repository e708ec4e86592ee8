/*
 * Reads typed values out of bytes that came from a device (events, blobs),
 * never outside them: a value is read only when all of its bytes lie inside.
 * Offsets and lengths are 64-bit so that sums of 32-bit fields cannot wrap.
 */
#ifndef ZIL_MODE_BOUNDED_READER_H
#define ZIL_MODE_BOUNDED_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace Zil::Mode
{

class Bounded_reader
{
public:
	Bounded_reader(void const *data, std::uint64_t size) noexcept
	    : _data(static_cast<unsigned char const *>(data)), _size(data ? size : 0)
	{
	}

	std::uint64_t size() const noexcept { return _size; }

	/* Whether length bytes at offset lie inside. */
	bool holds(std::uint64_t offset, std::uint64_t length) const noexcept
	{
		return offset <= _size && length <= _size - offset;
	}

	/* The T whose bytes start at offset, when they lie inside. */
	template <class T> std::optional<T> read(std::uint64_t offset) const noexcept
	{
		if (!holds(offset, sizeof(T)))
			return std::nullopt;
		T value;
		std::memcpy(&value, _data + offset, sizeof(T));
		return value;
	}

private:
	unsigned char const *_data;
	std::uint64_t _size;
};

} // namespace Zil::Mode

#endif
