/*
 * The radix tree of an id space: node handling, insertion and removal with
 * their bitmaps, and the search for the first free id.
 */
#include "orvane/framework/id_radix_tree.h"

namespace Orvane
{

namespace
{

constexpr std::uint64_t ALL = ~std::uint64_t(0);
constexpr unsigned TOP = Id_radix_tree::MAX_HEIGHT - 1;

constexpr std::uint64_t bit(unsigned d)
{
	return std::uint64_t(1) << d;
}

/* The id bits that select slots of levels below `level`. */
constexpr std::uint64_t below(unsigned level)
{
	return level * Id_radix_tree::BITS >= 64
	               ? ALL
	               : (std::uint64_t(1) << (level * Id_radix_tree::BITS)) - 1;
}

/* Slots of the top level beyond the 64-bit range count as full, so that a
 * full top node means every id is taken. */
constexpr std::uint64_t TOP_BEYOND_RANGE = ALL << (1u << (64 - TOP * Id_radix_tree::BITS));

static_assert(TOP_BEYOND_RANGE == ~std::uint64_t(0xffff));

} // namespace

Id_radix_tree::~Id_radix_tree()
{
	clear();
	while (_spares) {
		Node *n = _spares;
		_spares = static_cast<Node *>(n->slot[0]);
		delete n;
	}
}

Id_radix_tree::Node *Id_radix_tree::_new_node(unsigned level)
{
	Node *n = _spares;
	if (n) {
		_spares = static_cast<Node *>(n->slot[0]);
		n->slot[0] = nullptr;
		_spare_count--;
	} else {
		n = new Node(); /* zeroed */
	}
	n->used = 0;
	n->full = level == TOP ? TOP_BEYOND_RANGE : 0;
	return n;
}

void Id_radix_tree::_free_node(Node *n)
{
	if (_spare_count >= (_height > 1 ? _height : 1)) {
		delete n;
		return;
	}
	n->slot[0] = _spares;
	_spares = n;
	_spare_count++;
}

void Id_radix_tree::_free_subtree(Node *n, unsigned level)
{
	if (level > 0)
		for (std::uint64_t used = n->used; used; used &= used - 1)
			_free_subtree(static_cast<Node *>(n->slot[std::countr_zero(used)]),
			              level - 1);
	delete n;
}

void Id_radix_tree::clear()
{
	if (_root)
		_free_subtree(_root, _height - 1);
	_root = nullptr;
	_height = 0;
	_count = 0;
}

void Id_radix_tree::_grow()
{
	Node *n = _new_node(_height);
	n->slot[0] = _root;
	n->used = 1;
	if (_root->full == ALL)
		n->full |= 1;
	_root = n;
	_height++;
}

void *Id_radix_tree::find(std::uint64_t id) const
{
	if (!_root || !_covers(id))
		return nullptr;
	Node const *n = _root;
	for (unsigned level = _height - 1; level > 0; level--) {
		n = static_cast<Node const *>(n->slot[_digit(id, level)]);
		if (!n)
			return nullptr;
	}
	return n->slot[_digit(id, 0)];
}

bool Id_radix_tree::insert(std::uint64_t id, void *ptr)
{
	if (!_root) {
		unsigned height = 1;
		while (height * BITS < 64 && id >> (height * BITS))
			height++;
		_root = _new_node(height - 1);
		_height = height;
	}
	try {
		while (!_covers(id))
			_grow();
	} catch (...) {
		_lower();
		throw;
	}

	Node *path[MAX_HEIGHT];
	Node *n = _root;
	for (unsigned level = _height - 1; level > 0; level--) {
		path[level] = n;
		unsigned const d = _digit(id, level);
		if (!(n->used & bit(d))) {
			Node *child;
			try {
				child = _new_node(level - 1);
			} catch (...) {
				_trim(path, level, id);
				throw;
			}
			n->slot[d] = child;
			n->used |= bit(d);
		}
		n = static_cast<Node *>(n->slot[d]);
	}
	path[0] = n;

	unsigned const d0 = _digit(id, 0);
	if (n->used & bit(d0))
		return false; /* the whole path existed before: nothing to undo */
	n->slot[d0] = ptr;
	n->used |= bit(d0);
	n->full |= bit(d0);
	for (unsigned level = 0; level + 1 < _height && path[level]->full == ALL; level++)
		path[level + 1]->full |= bit(_digit(id, level + 1));
	_count++;
	return true;
}

void Id_radix_tree::remove(std::uint64_t id)
{
	Node *path[MAX_HEIGHT];
	Node *n = _root;
	for (unsigned level = _height - 1; level > 0; level--) {
		path[level] = n;
		n = static_cast<Node *>(n->slot[_digit(id, level)]);
	}
	path[0] = n;

	unsigned const d0 = _digit(id, 0);
	n->slot[d0] = nullptr;
	n->used &= ~bit(d0);
	n->full &= ~bit(d0);
	/* a node that was full is no longer: clear its bit in the levels above
	 * up to the first whose bit was clear already */
	for (unsigned level = 1; level < _height; level++) {
		std::uint64_t const b = bit(_digit(id, level));
		if (!(path[level]->full & b))
			break;
		path[level]->full &= ~b;
	}
	_count--;
	_trim(path, 0, id);
}

void Id_radix_tree::_trim(Node *const *path, unsigned from, std::uint64_t id)
{
	for (unsigned level = from; level + 1 < _height && path[level]->used == 0; level++) {
		Node *parent = path[level + 1];
		unsigned const d = _digit(id, level + 1);
		_free_node(path[level]);
		parent->slot[d] = nullptr;
		parent->used &= ~bit(d);
	}
	_lower();
}

void Id_radix_tree::_lower()
{
	if (_root->used == 0) {
		_free_node(_root);
		_root = nullptr;
		_height = 0;
		return;
	}
	while (_height > 1 && _root->used == 1) {
		Node *child = static_cast<Node *>(_root->slot[0]);
		_root->slot[0] = nullptr;
		_free_node(_root);
		_root = child;
		_height--;
	}
}

std::optional<std::uint64_t> Id_radix_tree::first_free(std::uint64_t x) const
{
	if (!_root || !_covers(x))
		return x;

	/* follow x down while its slot is neither free nor full */
	Node const *path[MAX_HEIGHT];
	Node const *n = _root;
	unsigned level = _height - 1;
	for (;;) {
		path[level] = n;
		std::uint64_t const b = bit(_digit(x, level));
		if (n->full & b)
			break;
		if (!(n->used & b))
			return x;
		/* a used leaf slot is full, so level > 0 here */
		n = static_cast<Node const *>(n->slot[_digit(x, level)]);
		level--;
	}

	/* climb to the first level with a slot above x's that is not full */
	unsigned d = 0;
	for (;; level++) {
		if (level == _height)
			return _height * BITS >= 64
			               ? std::nullopt
			               : std::optional<std::uint64_t>(below(_height) + 1);
		n = path[level];
		unsigned const xd = _digit(x, level);
		std::uint64_t const open = xd + 1 == FANOUT ? 0 : ~n->full & (ALL << (xd + 1));
		if (open) {
			d = unsigned(std::countr_zero(open));
			break;
		}
	}

	/* descend along the lowest slots that are not full */
	std::uint64_t id = (x & ~below(level + 1)) | std::uint64_t(d) << (level * BITS);
	while (n->used & bit(d)) {
		n = static_cast<Node const *>(n->slot[d]);
		level--;
		d = unsigned(std::countr_zero(~n->full));
		id |= std::uint64_t(d) << (level * BITS);
	}
	return id;
}

void *Id_radix_tree::first() const
{
	if (!_root)
		return nullptr;
	Node const *n = _root;
	for (unsigned level = _height - 1; level > 0; level--)
		n = static_cast<Node const *>(n->slot[std::countr_zero(n->used)]);
	return n->slot[std::countr_zero(n->used)];
}

} // namespace Orvane
