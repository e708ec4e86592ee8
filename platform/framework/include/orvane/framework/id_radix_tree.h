/*
 * Orvane::Id_radix_tree: pointers keyed by 64-bit ids in a radix tree of
 * 64-way nodes, without a lock of its own (its owner serialises access).
 *
 * The tree is as tall as the largest id needs (6 bits of the id per
 * level, 11 levels for the whole range); it grows on top when a larger id
 * joins and shrinks when only the lowest slot of the root is left. Every
 * node keeps a bitmap of its used slots and one of its full slots (a leaf
 * slot that holds a pointer, a child whose ids are all taken), so that a
 * lookup, an insertion, a removal and the search for a free id take one
 * step per level. Nodes come from the C++ heap; released empty nodes are
 * kept for reuse, as many as the tree is tall, so that an id that comes
 * and goes on a path of its own allocates nothing.
 *
 *   void *find(id)              the pointer of id or null
 *   bool insert(id, ptr)        false (and nothing changed) when id is used
 *   void remove(id)             id must be used
 *   optional first_free(x)      the smallest id >= x not used
 *   void *first()               the pointer of the smallest id, null if empty
 *   for_each(fn(void *))        ascending id order; fn must not modify
 */
#ifndef ORVANE_FRAMEWORK_ID_RADIX_TREE_H
#define ORVANE_FRAMEWORK_ID_RADIX_TREE_H

#include <bit>
#include <cstdint>
#include <optional>

namespace Orvane
{

class Id_radix_tree
{
public:
	static constexpr unsigned BITS = 6;
	static constexpr unsigned FANOUT = 1u << BITS;
	static constexpr unsigned MAX_HEIGHT = (64 + BITS - 1) / BITS;

	Id_radix_tree() = default;
	~Id_radix_tree();

	Id_radix_tree(Id_radix_tree const &) = delete;
	Id_radix_tree &operator=(Id_radix_tree const &) = delete;

	void *find(std::uint64_t id) const;
	bool insert(std::uint64_t id, void *ptr);
	void remove(std::uint64_t id);
	std::optional<std::uint64_t> first_free(std::uint64_t x) const;
	void *first() const;

	template <typename FN> void for_each(FN &&fn) const
	{
		if (_root)
			_for_each(*_root, _height - 1, fn);
	}

	/* Drops every node; the pointers are the owner's business. */
	void clear();

	std::uint64_t count() const { return _count; }
	unsigned height() const { return _height; }

private:
	/* Slots not in use are null, in spare nodes too. */
	struct Node {
		std::uint64_t used;
		std::uint64_t full;
		void *slot[FANOUT];
	};

	Node *_root = nullptr;
	unsigned _height = 0; /* levels below and including the root */
	std::uint64_t _count = 0;
	Node *_spares = nullptr; /* empty nodes, linked through slot[0] */
	unsigned _spare_count = 0;

	static unsigned _digit(std::uint64_t id, unsigned level)
	{
		return unsigned(id >> (level * BITS)) & (FANOUT - 1);
	}

	bool _covers(std::uint64_t id) const
	{
		return _height * BITS >= 64 || id >> (_height * BITS) == 0;
	}

	Node *_new_node(unsigned level);
	void _free_node(Node *n);
	void _grow();
	void _free_subtree(Node *n, unsigned level);

	/* Releases the empty nodes of path (path[l] the node of level l on
	 * the way to id, from level `from` up) and lowers the root. */
	void _trim(Node *const *path, unsigned from, std::uint64_t id);

	/* Drops an empty root, and roots that hold only their lowest slot. */
	void _lower();

	template <typename FN> static void _for_each(Node const &n, unsigned level, FN &fn)
	{
		for (std::uint64_t used = n.used; used; used &= used - 1) {
			void *const p = n.slot[std::countr_zero(used)];
			if (level == 0)
				fn(p);
			else
				_for_each(*static_cast<Node const *>(p), level - 1, fn);
		}
	}
};

} // namespace Orvane

#endif
