/*
 * Zil::Record_index<T>: a hash index of a context's buffer records by
 * handle, in front of the records' registry, so that the lookup of every
 * listed buffer of an execution costs a probe instead of a tree walk.
 *
 * Open addressing with linear probing; removal shifts the following probe
 * run back, so there are no tombstones. The table stays at most half full
 * and lives in the given allocator (reserve() grows it and raises what the
 * allocator raises, before anything changes). T has id(). Callers hold the
 * backend lock.
 */
#ifndef ZIL_BACKEND_RECORD_INDEX_H
#define ZIL_BACKEND_RECORD_INDEX_H

#include <cstddef>
#include <cstdint>

#include "orvane/allocator.h"

namespace Zil
{

template <typename T> class Record_index
{
	Orvane::Allocator &_alloc;
	T **_slots{nullptr};
	std::size_t _mask{0}; /* capacity - 1, capacity a power of two */
	std::size_t _count{0};

	std::size_t _home(std::uint64_t id) const
	{
		return std::size_t((id * 0x9e3779b97f4a7c15ull) >> 32) & _mask;
	}

	void _free_table()
	{
		if (_slots)
			_alloc.free(_slots, (_mask + 1) * sizeof(T *));
	}

	void _place(T *record)
	{
		std::size_t i = _home(record->id());
		while (_slots[i])
			i = (i + 1) & _mask;
		_slots[i] = record;
	}

public:
	explicit Record_index(Orvane::Allocator &alloc) : _alloc(alloc) {}
	~Record_index() { _free_table(); }

	Record_index(Record_index const &) = delete;
	Record_index &operator=(Record_index const &) = delete;

	/* Room for one more record. */
	void reserve()
	{
		std::size_t const capacity = _slots ? _mask + 1 : 0;
		if (2 * (_count + 1) <= capacity)
			return;
		std::size_t const grown = capacity ? 2 * capacity : 16;
		T **const slots = static_cast<T **>(_alloc.alloc(grown * sizeof(T *)));
		for (std::size_t i = 0; i < grown; i++)
			slots[i] = nullptr;
		T **const old = _slots;
		_slots = slots;
		_mask = grown - 1;
		for (std::size_t i = 0; i < capacity; i++)
			if (old[i])
				_place(old[i]);
		if (old)
			_alloc.free(old, capacity * sizeof(T *));
	}

	/* After reserve(); raises nothing. */
	void insert(T &record)
	{
		_place(&record);
		_count++;
	}

	T *find(std::uint64_t id) const
	{
		if (!_slots)
			return nullptr;
		for (std::size_t i = _home(id);; i = (i + 1) & _mask) {
			T *const at = _slots[i];
			if (!at || at->id() == id)
				return at;
		}
	}

	void remove(T &record)
	{
		if (!_slots)
			return;
		std::size_t i = _home(record.id());
		while (_slots[i] && _slots[i] != &record)
			i = (i + 1) & _mask;
		if (!_slots[i])
			return;
		_slots[i] = nullptr;
		_count--;
		/* moves back each later record of the run whose home does not
		 * lie in the cyclic range (i, j] */
		for (std::size_t j = (i + 1) & _mask; _slots[j]; j = (j + 1) & _mask) {
			std::size_t const home = _home(_slots[j]->id());
			bool const stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
			if (stays)
				continue;
			_slots[i] = _slots[j];
			_slots[j] = nullptr;
			i = j;
		}
	}
};

} // namespace Zil

#endif
