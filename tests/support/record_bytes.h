/*
 * Expected record bytes, little-endian, written field by field:
 *
 *   EXPECT_EQ(dev.last().before, Record_bytes().u32(7).u32(0).s32(-1).bytes());
 *
 * pad(n) appends n zero bytes; ptr(p) a 64-bit address.
 */
#ifndef ZIL_TEST_RECORD_BYTES_H
#define ZIL_TEST_RECORD_BYTES_H

#include <cstdint>
#include <vector>

namespace Zil::Test
{

// Builds a byte vector in call order. Each typed writer widens its value to 64 bits and passes it
// with a byte count to _put, which appends the lowest byte first and returns the object so that
// calls chain. Nothing is aligned on its own, so gaps in a record must be written with pad.
class Record_bytes
{
public:
	Record_bytes &u8(std::uint8_t v) { return _put(v, 1); }
	Record_bytes &u16(std::uint16_t v) { return _put(v, 2); }
	Record_bytes &u32(std::uint32_t v) { return _put(v, 4); }
	Record_bytes &s32(std::int32_t v) { return _put(static_cast<std::uint32_t>(v), 4); }
	Record_bytes &u64(std::uint64_t v) { return _put(v, 8); }
	Record_bytes &s64(std::int64_t v) { return _put(static_cast<std::uint64_t>(v), 8); }
	Record_bytes &ptr(void const *p)
	{
		return _put(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)), 8);
	}
	Record_bytes &pad(std::size_t n) { return _put(0, n); }

	std::vector<std::uint8_t> const &bytes() const { return _bytes; }
	operator std::vector<std::uint8_t> const &() const { return _bytes; }

private:
	std::vector<std::uint8_t> _bytes;

	Record_bytes &_put(std::uint64_t v, std::size_t n)
	{
		// Bytes from the ninth on are zero without a shift, since shifting a 64-bit value by 64 is
		// undefined; pad(12) needs this.
		for (std::size_t i = 0; i < n; i++)
			_bytes.push_back(i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0);
		return *this;
	}
};

} // namespace Zil::Test

#endif
