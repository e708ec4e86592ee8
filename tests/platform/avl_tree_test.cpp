/*
 * Drives an intrusive AVL tree whose nodes carry their own links and an aggregate that a functor
 * recomputes from a node's two children. A random mix of insertions and removals is mirrored in a
 * multiset, and a recursive walk compares key order, parent links, balance and subtree sizes with
 * it. Smaller tests cover stepping between neighbours, lower_bound() and update(). The nodes live
 * in vectors sized up front, because the tree links the nodes themselves and a reallocation would
 * leave it with dangling pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "orvane/framework/avl_tree.h"

namespace
{

/* A node that keeps the size of its subtree, the simplest exact aggregate. */
struct Node : Orvane::Avl_node<Node> {
	int key = 0;
	unsigned subtree = 1;
};

struct Count {
	bool operator()(Node &n) const
	{
		unsigned const s = 1 + (n.avl_left() ? n.avl_left()->subtree : 0) +
		                   (n.avl_right() ? n.avl_right()->subtree : 0);
		// The result says whether the stored size was stale. A fresh leaf gives 1 + 0 + 0 = 1, its
		// initial value, so it reports no change.
		bool const changed = s != n.subtree;
		n.subtree = s;
		return changed;
	}
};

using Tree = Orvane::Avl_tree<Node, Count>;

bool less(Node const &a, Node const &b)
{
	return a.key < b.key;
}

/* Checks links, balance and aggregates below n; returns the height. */
int check(Node const *n, Node const *parent, std::vector<int> &keys)
{
	if (!n)
		return 0;
	EXPECT_EQ(n->avl_parent(), parent);
	int const l = check(n->avl_left(), n, keys);
	// Pushed between the two subtrees, so the keys come out in tree order.
	keys.push_back(n->key);
	int const r = check(n->avl_right(), n, keys);
	EXPECT_LE(std::abs(l - r), 1) << "unbalanced at " << n->key;
	unsigned const expected = 1 + (n->avl_left() ? n->avl_left()->subtree : 0) +
	                          (n->avl_right() ? n->avl_right()->subtree : 0);
	EXPECT_EQ(n->subtree, expected) << "stale aggregate at " << n->key;
	return 1 + std::max(l, r);
}

} // namespace

TEST(Avl_tree_test, random_insertions_and_removals_keep_order_balance_and_aggregates)
{
	std::vector<Node> nodes(600);
	std::vector<bool> in(nodes.size(), false);
	std::multiset<int> reference;
	Tree tree;
	// The fixed seed makes each run take the same steps.
	std::mt19937 rng(3);
	for (int step = 0; step < 6000; step++) {
		std::size_t const i = rng() % nodes.size();
		if (in[i]) {
			tree.remove(nodes[i]);
			// Erasing by iterator takes out one entry; erasing by key would drop all its
			// duplicates.
			reference.erase(reference.find(nodes[i].key));
			in[i] = false;
		} else {
			// The key changes only while the node is outside the tree, as a linked node would lose
			// its place.
			nodes[i].key = int(rng() % 200); /* with duplicates */
			switch (rng() % 3) {
			case 0:
			case 1:
				tree.insert(nodes[i], less);
				break;
			default: {
				/* right before the first node of a larger key */
				Node *pos = tree.lower_bound(
				        [&](Node const &n) { return n.key <= nodes[i].key; });
				// No position means that no key is larger: the node goes after the last one, or
				// into an empty tree.
				if (pos)
					tree.insert_before(*pos, nodes[i]);
				else if (Node *last = tree.last())
					tree.insert_after(*last, nodes[i]);
				else
					tree.insert(nodes[i], less);
			}
			}
			reference.insert(nodes[i].key);
			in[i] = true;
		}
		if (step % 50 == 0 || step > 5900) {
			std::vector<int> keys;
			check(tree.root(), nullptr, keys);
			ASSERT_EQ(keys, std::vector<int>(reference.begin(), reference.end()));
			ASSERT_EQ(tree.root() ? tree.root()->subtree : 0u, reference.size());
		}
	}
}

TEST(Avl_tree_test, neighbours_follow_the_order)
{
	std::vector<Node> nodes(100);
	Tree tree;
	for (int i = 0; i < 100; i++) {
		// 37 and 100 share no factor, so the keys 0, 37, 74, 11 and so on meet each of 0 to 99
		// once.
		nodes[i].key = (i * 37) % 100;
		tree.insert(nodes[i], less);
	}
	int expected = 0;
	for (Node *n = tree.first(); n; n = Tree::next(*n))
		EXPECT_EQ(n->key, expected++);
	EXPECT_EQ(expected, 100);
	for (Node *n = tree.last(); n; n = Tree::prev(*n))
		EXPECT_EQ(n->key, --expected);
	Node *at = tree.lower_bound([](Node const &n) { return n.key < 42; });
	ASSERT_NE(at, nullptr);
	EXPECT_EQ(at->key, 42);
	EXPECT_EQ(tree.lower_bound([](Node const &) { return true; }), nullptr);
}

TEST(Avl_tree_test, update_carries_a_change_of_own_data_to_the_root)
{
	/* a node's own weight in the aggregate: after update() the root knows */
	struct Weighted : Orvane::Avl_node<Weighted> {
		int key = 0;
		long weight = 1, total = 1;
	};
	struct Sum {
		bool operator()(Weighted &n) const
		{
			long const t = n.weight + (n.avl_left() ? n.avl_left()->total : 0) +
			               (n.avl_right() ? n.avl_right()->total : 0);
			bool const changed = t != n.total;
			n.total = t;
			return changed;
		}
	};
	std::vector<Weighted> nodes(64);
	Orvane::Avl_tree<Weighted, Sum> tree;
	for (int i = 0; i < 64; i++) {
		nodes[i].key = i;
		tree.insert(nodes[i],
		            [](Weighted const &a, Weighted const &b) { return a.key < b.key; });
	}
	EXPECT_EQ(tree.root()->total, 64);
	nodes[17].weight = 1000;
	// The other 63 nodes weigh 1 each, so the root goes from 64 to 63 + 1000 = 1063.
	tree.update(nodes[17]);
	EXPECT_EQ(tree.root()->total, 64 + 999);
	tree.remove(nodes[17]);
	EXPECT_EQ(tree.root()->total, 63);
}
