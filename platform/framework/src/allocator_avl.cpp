/*
 * The range allocator: one tree of all blocks ordered by start address,
 * each node knowing the largest free block of its subtree. An aligned
 * allocation descends to the lowest block that surely fits (size plus
 * alignment slack); only when no block is that large does it look at every
 * block that might fit after alignment.
 */
#include "orvane/framework/allocator_avl.h"

#include <new>

namespace Orvane
{

struct Allocator_avl_base::Block : Avl_node<Block> {
	bool used = false;
	std::uint16_t slot = 0; /* index in its chunk */
	addr_t start = 0;
	std::uint64_t size = 0;     /* of a free record: the next free slot */
	std::uint64_t max_free = 0; /* bound of the largest free block of the subtree */

	addr_t end() const { return start + size; }
};

/* A chunk: this header, then SLOTS block records. */
struct Allocator_avl_base::Chunk {
	static constexpr unsigned SLOTS = 64;
	static constexpr std::uint16_t END = 0xffff;

	Chunk *prev, *next;                 /* all chunks */
	Chunk *partial_prev, *partial_next; /* chunks with free records */
	std::uint16_t free_head;
	std::uint16_t used;

	static constexpr std::size_t header_bytes()
	{
		return (sizeof(Chunk) + alignof(Block) - 1) / alignof(Block) * alignof(Block);
	}
	static constexpr std::size_t bytes() { return header_bytes() + SLOTS * sizeof(Block); }

	Block *slots()
	{
		return reinterpret_cast<Block *>(reinterpret_cast<char *>(this) + header_bytes());
	}

	static Chunk *of(Block *b)
	{
		return reinterpret_cast<Chunk *>(reinterpret_cast<char *>(b - b->slot) -
		                                 header_bytes());
	}
};

static_assert(sizeof(Allocator_avl_base::addr_t) == 8);

/*
 * max_free is an upper bound of the largest free block of the subtree: a
 * block that shrinks leaves its ancestors' bounds as they are, a block that
 * grows raises them. A search that finds a bound too high repairs it on its
 * way back, so each stale bound costs one visit.
 */
bool Allocator_avl_base::Update::operator()(Block &b) const
{
	std::uint64_t m = b.used ? 0 : b.size;
	if (b.avl_left() && b.avl_left()->max_free > m)
		m = b.avl_left()->max_free;
	if (b.avl_right() && b.avl_right()->max_free > m)
		m = b.avl_right()->max_free;
	bool const raised = m > b.max_free;
	b.max_free = m;
	return raised;
}

namespace
{

bool by_start(Allocator_avl_base::addr_t a, Allocator_avl_base::addr_t b)
{
	return a < b;
}

} // namespace

std::size_t Allocator_avl_base::block_bytes()
{
	return sizeof(Block);
}

Allocator_avl_base::Allocator_avl_base(Allocator *md_alloc) : _md_alloc(md_alloc) {}

Allocator_avl_base::~Allocator_avl_base()
{
	_tree.clear();
	while (_chunks) {
		Chunk *c = _chunks;
		_chunks = c->next;
		_md_free(c);
	}
}

namespace
{

template <typename C> void link(C *&head, C *c, C *C::*prev, C *C::*next)
{
	c->*prev = nullptr;
	c->*next = head;
	if (head)
		head->*prev = c;
	head = c;
}

template <typename C> void unlink(C *&head, C *c, C *C::*prev, C *C::*next)
{
	if (c->*prev)
		(c->*prev)->*next = c->*next;
	else
		head = c->*next;
	if (c->*next)
		(c->*next)->*prev = c->*prev;
	c->*prev = c->*next = nullptr;
}

} // namespace

Allocator_avl_base::Chunk *Allocator_avl_base::_new_chunk()
{
	void *space = nullptr;
	if (!_md_alloc) {
		space = ::operator new(Chunk::bytes(), std::nothrow);
	} else {
		try {
			space = _md_alloc->alloc(Chunk::bytes());
		} catch (...) {
			/* no room for bookkeeping is an answer, not an error */
		}
	}
	if (!space)
		return nullptr;

	Chunk *c = new (space) Chunk();
	Block *slots = c->slots();
	for (unsigned i = 0; i < Chunk::SLOTS; i++) {
		Block *b = new (&slots[i]) Block();
		b->slot = std::uint16_t(i);
		b->size = i + 1 < Chunk::SLOTS ? i + 1 : Chunk::END;
	}
	c->free_head = 0;
	c->used = 0;
	link(_chunks, c, &Chunk::prev, &Chunk::next);
	link(_partial, c, &Chunk::partial_prev, &Chunk::partial_next);
	_empty_chunks++;
	return c;
}

void Allocator_avl_base::_release_chunk(Chunk *c)
{
	unlink(_chunks, c, &Chunk::prev, &Chunk::next);
	unlink(_partial, c, &Chunk::partial_prev, &Chunk::partial_next);
	_md_free(c);
}

void Allocator_avl_base::_md_free(Chunk *c)
{
	if (_md_alloc)
		_md_alloc->free(c, Chunk::bytes());
	else
		::operator delete(c);
}

Allocator_avl_base::Block *Allocator_avl_base::_new_block()
{
	Chunk *c = _partial;
	if (!c && !(c = _new_chunk()))
		return nullptr;

	Block *b = &c->slots()[c->free_head];
	c->free_head = std::uint16_t(b->size);
	if (c->used++ == 0)
		_empty_chunks--;
	if (c->free_head == Chunk::END)
		unlink(_partial, c, &Chunk::partial_prev, &Chunk::partial_next);

	std::uint16_t const slot = b->slot;
	b->~Block();
	b = new (b) Block();
	b->slot = slot;
	return b;
}

void Allocator_avl_base::_release_block(Block *b)
{
	Chunk *c = Chunk::of(b);
	if (c->free_head == Chunk::END)
		link(_partial, c, &Chunk::partial_prev, &Chunk::partial_next);
	b->used = false;
	b->size = c->free_head;
	c->free_head = b->slot;
	if (--c->used == 0) {
		if (_empty_chunks)
			_release_chunk(c);
		else
			_empty_chunks++;
	}
}

Allocator_avl_base::Block *Allocator_avl_base::_find_start(addr_t addr) const
{
	Block *at = _tree.root();
	while (at && at->start != addr)
		at = addr < at->start ? at->avl_left() : at->avl_right();
	return at;
}

namespace
{

/* The aligned start inside a free block that leaves room for size bytes. */
bool aligned_fit(Allocator_avl_base::addr_t start, std::uint64_t block_size, std::uint64_t size,
                 std::uint64_t align, Allocator_avl_base::addr_t &out)
{
	if (block_size < size)
		return false;
	std::uint64_t const mask = align - 1;
	if (start > ~std::uint64_t(0) - mask)
		return false;
	Allocator_avl_base::addr_t const aligned = (start + mask) & ~mask;
	if (aligned - start > block_size - size)
		return false;
	out = aligned;
	return true;
}

} // namespace

namespace
{

/* Finds the lowest free block that fits; 'bound' is the least max_free a
 * subtree must promise to be worth a visit. A subtree visited in vain gets
 * its bound recomputed from its children. */
template <typename BLOCK, typename UPDATE, typename FITS>
BLOCK *search(BLOCK *at, std::uint64_t bound, FITS const &fits)
{
	if (!at || at->max_free < bound)
		return nullptr;
	if (BLOCK *b = search<BLOCK, UPDATE>(at->avl_left(), bound, fits))
		return b;
	if (!at->used && fits(*at))
		return at;
	if (BLOCK *b = search<BLOCK, UPDATE>(at->avl_right(), bound, fits))
		return b;
	UPDATE()(*at);
	return nullptr;
}

} // namespace

Allocator_avl_base::Block *Allocator_avl_base::_find_fit(std::uint64_t size, std::uint64_t align)
{
	auto const fits = [&](Block const &b) {
		addr_t ignored;
		return aligned_fit(b.start, b.size, size, align, ignored);
	};

	/* any free block of size + align - 1 bytes fits, so every subtree that
	 * truly promises as much holds a fit: O(log n) */
	std::uint64_t const slack = align - 1;
	std::uint64_t const sure =
	        size > ~std::uint64_t(0) - slack ? ~std::uint64_t(0) : size + slack;
	if (Block *b = search<Block, Update>(_tree.root(), sure, fits))
		return b;
	if (slack == 0)
		return nullptr;

	/* no block is that large: look at every block that may fit once its
	 * start is aligned, lowest first */
	return search<Block, Update>(_tree.root(), size, fits);
}

/* Puts a waiting release into the tree; the latest allocation is no
 * longer the latest change. */
void Allocator_avl_base::_settle()
{
	if (_last && _last_freed) {
		_last->used = false;
		_merge_free(_last);
	}
	_last = nullptr;
	_last_freed = false;
}

bool Allocator_avl_base::add_range(addr_t base, std::uint64_t size)
{
	if (size == 0 || size > ~std::uint64_t(0) - base)
		return false;
	_settle();
	addr_t const end = base + size;

	/* the last block that starts below the end must end at or before base */
	Block *next = _tree.lower_bound([&](Block const &b) { return b.start < end; });
	Block *prev = next ? decltype(_tree)::prev(*next) : _tree.last();
	if (prev && prev->end() > base)
		return false;

	Block *b = _new_block();
	if (!b)
		return false;
	b->start = base;
	b->size = size;
	_tree.insert(*b, [](Block const &x, Block const &y) { return by_start(x.start, y.start); });
	_avail += size;
	_merge_free(b);
	return true;
}

/*
 * Joins b, whose own data changed, with free neighbours. b's record goes
 * and a neighbour grows over it: b is often a young leaf, so its removal
 * is cheap. Each step leaves the aggregates consistent before the next one
 * changes a block.
 */
void Allocator_avl_base::_merge_free(Block *b)
{
	Block *prev = decltype(_tree)::prev(*b);
	Block *next = decltype(_tree)::next(*b);
	if (prev && (prev->used || prev->end() != b->start))
		prev = nullptr;
	if (next && (next->used || b->end() != next->start))
		next = nullptr;
	if (!prev && !next) {
		_tree.update(*b);
		return;
	}

	addr_t const start = b->start;
	std::uint64_t size = b->size;
	_tree.remove(*b);
	_release_block(b);

	if (prev) {
		if (next) {
			size += next->size;
			_tree.remove(*next);
			_release_block(next);
		}
		prev->size += size;
		_tree.update(*prev);
	} else {
		next->start = start;
		next->size += size;
		_tree.update(*next);
	}
}

std::optional<Allocator_avl_base::addr_t> Allocator_avl_base::alloc_aligned(std::uint64_t size,
                                                                            unsigned align_log2)
{
	if (size == 0 || align_log2 >= 64)
		return std::nullopt;
	std::uint64_t const align = std::uint64_t(1) << align_log2;

	/* the free space is as it was at the latest allocation, which asked
	 * for the same: the search would end at the same block */
	if (_last_freed && size == _last_size && align_log2 == _last_align) {
		_last_freed = false;
		_avail -= size;
		return _last->start;
	}
	_settle();

	Block *b = _find_fit(size, align);
	if (!b)
		return std::nullopt;

	addr_t start = 0;
	aligned_fit(b->start, b->size, size, align, start);
	std::uint64_t const pad = start - b->start;
	std::uint64_t const rest = b->end() - (start + size);

	/* get the records first so that failure leaves everything as it was */
	Block *used = nullptr, *tail = nullptr;
	if (pad && !(used = _new_block()))
		return std::nullopt;
	if (rest && !(tail = _new_block())) {
		if (used)
			_release_block(used);
		return std::nullopt;
	}

	if (!pad && rest) {
		/* the free block keeps its record and gives up its front: the
		 * new record of the allocated block is a leaf without free
		 * bytes, so the common case touches few aggregates */
		used = tail;
		tail = nullptr;
		b->start += size;
		b->size = rest;
		_tree.update(*b);
	} else if (pad) {
		b->size = pad;
		_tree.update(*b);
	} else {
		b->used = true;
		_tree.update(*b);
	}
	/* the new records are neighbours of b: no search from the root */
	if (tail) {
		tail->start = start + size;
		tail->size = rest;
		_tree.insert_after(*b, *tail);
	}
	if (used) {
		used->start = start;
		used->size = size;
		used->used = true;
		if (pad)
			_tree.insert_after(*b, *used);
		else
			_tree.insert_before(*b, *used);
	}
	_avail -= size;
	_last = used ? used : b;
	_last_size = size;
	_last_align = align_log2;
	return start;
}

bool Allocator_avl_base::free(addr_t addr)
{
	if (_last && _last->start == addr) {
		if (_last_freed)
			return false;
		/* the tree learns of it only when another change comes */
		_last_freed = true;
		_avail += _last->size;
		return true;
	}
	_settle();

	Block *b = _find_start(addr);
	if (!b || !b->used)
		return false;
	b->used = false;
	_avail += b->size;
	_merge_free(b);
	return true;
}

std::uint64_t Allocator_avl_base::avail() const
{
	return _avail;
}

std::uint64_t Allocator_avl_base::size_at(addr_t addr) const
{
	if (_last_freed && _last->start == addr)
		return 0;
	Block const *b = _find_start(addr);
	return b && b->used ? b->size : 0;
}

} // namespace Orvane
