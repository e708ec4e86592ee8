/*
 * Zil::Buffer_holder: the link of a context's record of a buffer into the
 * buffer's set of holders, the contexts that hold a record of it, kept in
 * ascending context id order. Releasing a buffer visits this set instead of
 * every context. The link joins the set when it is constructed and leaves
 * it when it is destroyed; callers hold the backend lock.
 */
#ifndef ZIL_BACKEND_BUFFER_HOLDER_H
#define ZIL_BACKEND_BUFFER_HOLDER_H

#include <cstdint>

#include "orvane/framework/avl_tree.h"

namespace Zil
{

class Context;

struct Buffer_holder : Orvane::Avl_node<Buffer_holder> {
	using Set = Orvane::Avl_tree<Buffer_holder>;

	Context &context;
	std::uint64_t const context_id;

private:
	Set *_set;

public:
	Buffer_holder(Context &context, std::uint64_t context_id, Set &set)
	    : context(context), context_id(context_id), _set(&set)
	{
		set.insert(*this, [](Buffer_holder const &a, Buffer_holder const &b) {
			return a.context_id < b.context_id;
		});
	}

	~Buffer_holder()
	{
		if (_set)
			_set->remove(*this);
	}

	Buffer_holder(Buffer_holder const &) = delete;
	Buffer_holder &operator=(Buffer_holder const &) = delete;

	/* Leaves the links still in the set detached, for a buffer that goes
	 * while contexts keep records of it (a teardown that went on past a
	 * failure). */
	static void detach_all(Set &set)
	{
		set.for_each([](Buffer_holder &h) { h._set = nullptr; });
		set.clear();
	}
};

} // namespace Zil

#endif
