/*
 * Orvane::Avl_tree: an intrusive AVL tree, the common base of the id
 * spaces, the dictionary and the range allocator.
 *
 * A node type N derives from Avl_node<N>. The tree does not know the order:
 * insert takes a 'less' function and places equal keys to the right, so the
 * in-order sequence keeps insertion order among equals. UPDATE is called on
 * a node whenever one of its children changed, so that a node can keep an
 * aggregate of its subtree (the largest free block, the id range); it may
 * read the children's aggregates, which are up to date at that point, and
 * returns whether the node's aggregate changed. The walk towards the root
 * stops at the first node whose height and aggregate stayed the same.
 *
 * Every operation is O(log n). The tree owns no memory and is not thread
 * safe.
 */
#ifndef ORVANE_FRAMEWORK_AVL_TREE_H
#define ORVANE_FRAMEWORK_AVL_TREE_H

namespace Orvane
{

template <typename N> class Avl_node
{
	template <typename, typename> friend class Avl_tree;

	N *_avl_left = nullptr;
	N *_avl_right = nullptr;
	N *_avl_parent = nullptr;
	int _avl_height = 1;

public:
	Avl_node() = default;
	Avl_node(Avl_node const &) = delete;
	Avl_node &operator=(Avl_node const &) = delete;

	N *avl_left() const { return _avl_left; }
	N *avl_right() const { return _avl_right; }
	N *avl_parent() const { return _avl_parent; }
};

struct Avl_no_update {
	template <typename N> bool operator()(N &) const { return false; }
};

template <typename N, typename UPDATE = Avl_no_update> class Avl_tree
{
	N *_root = nullptr;

	static Avl_node<N> &_n(N *node) { return *static_cast<Avl_node<N> *>(node); }
	static int _height(N *node) { return node ? _n(node)._avl_height : 0; }

	/* Recomputes height and aggregate; true when either changed. */
	static bool _fix(N *node)
	{
		int const l = _height(_n(node)._avl_left), r = _height(_n(node)._avl_right);
		int const h = 1 + (l > r ? l : r);
		bool changed = h != _n(node)._avl_height;
		_n(node)._avl_height = h;
		if (UPDATE()(*node))
			changed = true;
		return changed;
	}

	void _replace_child(N *parent, N *old_child, N *new_child)
	{
		if (!parent)
			_root = new_child;
		else if (_n(parent)._avl_left == old_child)
			_n(parent)._avl_left = new_child;
		else
			_n(parent)._avl_right = new_child;
		if (new_child)
			_n(new_child)._avl_parent = parent;
	}

	N *_rotate_left(N *x)
	{
		N *y = _n(x)._avl_right;
		_n(x)._avl_right = _n(y)._avl_left;
		if (_n(y)._avl_left)
			_n(_n(y)._avl_left)._avl_parent = x;
		_replace_child(_n(x)._avl_parent, x, y);
		_n(y)._avl_left = x;
		_n(x)._avl_parent = y;
		_fix(x);
		_fix(y);
		return y;
	}

	N *_rotate_right(N *x)
	{
		N *y = _n(x)._avl_left;
		_n(x)._avl_left = _n(y)._avl_right;
		if (_n(y)._avl_right)
			_n(_n(y)._avl_right)._avl_parent = x;
		_replace_child(_n(x)._avl_parent, x, y);
		_n(y)._avl_right = x;
		_n(x)._avl_parent = y;
		_fix(x);
		_fix(y);
		return y;
	}

	/* Restores the balance of node; the root of its subtree afterwards.
	 * 'changed' tells whether anything above may have to follow. */
	N *_balance(N *node, bool &changed)
	{
		changed = _fix(node);
		int const b = _height(_n(node)._avl_left) - _height(_n(node)._avl_right);
		if (b > 1 || b < -1)
			changed = true;
		if (b > 1) {
			N *l = _n(node)._avl_left;
			if (_height(_n(l)._avl_left) < _height(_n(l)._avl_right))
				_rotate_left(l);
			return _rotate_right(node);
		}
		if (b < -1) {
			N *r = _n(node)._avl_right;
			if (_height(_n(r)._avl_right) < _height(_n(r)._avl_left))
				_rotate_right(r);
			return _rotate_left(node);
		}
		return node;
	}

	/* Rebalances from node towards the root; the walk goes at least up to
	 * and including 'must_reach' (when given). */
	void _rebalance_up(N *node, N *must_reach = nullptr)
	{
		while (node) {
			bool changed;
			bool const forced = must_reach != nullptr;
			if (node == must_reach)
				must_reach = nullptr;
			node = _balance(node, changed);
			if (!changed && !forced)
				return;
			node = _n(node)._avl_parent;
		}
	}

public:
	Avl_tree() = default;
	Avl_tree(Avl_tree const &) = delete;
	Avl_tree &operator=(Avl_tree const &) = delete;

	N *root() const { return _root; }
	bool empty() const { return _root == nullptr; }

	template <typename LESS> void insert(N &node, LESS const &less)
	{
		Avl_node<N> &n = _n(&node);
		n._avl_left = n._avl_right = n._avl_parent = nullptr;
		n._avl_height = 1;

		if (!_root) {
			_root = &node;
			_fix(&node);
			return;
		}
		N *at = _root;
		for (;;) {
			N *&child = less(node, *at) ? _n(at)._avl_left : _n(at)._avl_right;
			if (!child) {
				child = &node;
				n._avl_parent = at;
				break;
			}
			at = child;
		}
		_fix(&node);
		_rebalance_up(at);
	}

	/* Inserts node right before 'pos' in the in-order sequence; the caller
	 * vouches for the order. Costs the height below pos, not the depth. */
	void insert_before(N &pos, N &node)
	{
		Avl_node<N> &n = _n(&node);
		n._avl_left = n._avl_right = nullptr;
		n._avl_height = 1;
		N *at = _n(&pos)._avl_left;
		if (!at) {
			_n(&pos)._avl_left = &node;
			n._avl_parent = &pos;
		} else {
			while (_n(at)._avl_right)
				at = _n(at)._avl_right;
			_n(at)._avl_right = &node;
			n._avl_parent = at;
		}
		_fix(&node);
		_rebalance_up(n._avl_parent);
	}

	/* Inserts node right after 'pos' in the in-order sequence. */
	void insert_after(N &pos, N &node)
	{
		Avl_node<N> &n = _n(&node);
		n._avl_left = n._avl_right = nullptr;
		n._avl_height = 1;
		N *at = _n(&pos)._avl_right;
		if (!at) {
			_n(&pos)._avl_right = &node;
			n._avl_parent = &pos;
		} else {
			while (_n(at)._avl_left)
				at = _n(at)._avl_left;
			_n(at)._avl_left = &node;
			n._avl_parent = at;
		}
		_fix(&node);
		_rebalance_up(n._avl_parent);
	}

	void remove(N &node)
	{
		Avl_node<N> &n = _n(&node);
		N *start;
		N *moved = nullptr; /* the successor that took node's place */
		if (!n._avl_left || !n._avl_right) {
			N *child = n._avl_left ? n._avl_left : n._avl_right;
			start = n._avl_parent;
			_replace_child(n._avl_parent, &node, child);
		} else {
			N *s = n._avl_right;
			while (_n(s)._avl_left)
				s = _n(s)._avl_left;
			if (_n(s)._avl_parent != &node) {
				start = _n(s)._avl_parent;
				_replace_child(_n(s)._avl_parent, s, _n(s)._avl_right);
				_n(s)._avl_right = n._avl_right;
				_n(n._avl_right)._avl_parent = s;
			} else {
				start = s;
			}
			_n(s)._avl_left = n._avl_left;
			_n(n._avl_left)._avl_parent = s;
			_replace_child(n._avl_parent, &node, s);
			_n(s)._avl_height = n._avl_height;
			moved = s;
		}
		n._avl_left = n._avl_right = n._avl_parent = nullptr;
		n._avl_height = 1;
		_rebalance_up(start, moved);
	}

	/* Recomputes the aggregates from node up to the root after a change of
	 * node's own data that leaves the order intact. */
	void update(N &node)
	{
		for (N *at = &node; at && _fix(at); at = _n(at)._avl_parent)
			;
	}

	/* Forgets all nodes without touching them. */
	void clear() { _root = nullptr; }

	N *first() const
	{
		N *at = _root;
		while (at && _n(at)._avl_left)
			at = _n(at)._avl_left;
		return at;
	}

	N *last() const
	{
		N *at = _root;
		while (at && _n(at)._avl_right)
			at = _n(at)._avl_right;
		return at;
	}

	static N *next(N &node)
	{
		N *at = &node;
		if (_n(at)._avl_right) {
			at = _n(at)._avl_right;
			while (_n(at)._avl_left)
				at = _n(at)._avl_left;
			return at;
		}
		while (_n(at)._avl_parent && _n(_n(at)._avl_parent)._avl_right == at)
			at = _n(at)._avl_parent;
		return _n(at)._avl_parent;
	}

	static N *prev(N &node)
	{
		N *at = &node;
		if (_n(at)._avl_left) {
			at = _n(at)._avl_left;
			while (_n(at)._avl_right)
				at = _n(at)._avl_right;
			return at;
		}
		while (_n(at)._avl_parent && _n(_n(at)._avl_parent)._avl_left == at)
			at = _n(at)._avl_parent;
		return _n(at)._avl_parent;
	}

	/* The first node for which 'below(node)' is false, given that 'below'
	 * holds for a prefix of the in-order sequence; null if none. */
	template <typename BELOW> N *lower_bound(BELOW const &below) const
	{
		N *result = nullptr;
		for (N *at = _root; at;) {
			if (below(*at)) {
				at = _n(at)._avl_right;
			} else {
				result = at;
				at = _n(at)._avl_left;
			}
		}
		return result;
	}

	/* Calls fn(N &) in order; fn must not change the tree. */
	template <typename FN> void for_each(FN const &fn) const
	{
		for (N *at = first(); at; at = next(*at))
			fn(*at);
	}
};

} // namespace Orvane

#endif
