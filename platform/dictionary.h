/*
 * Orvane::Dictionary<T, KEY>: records keyed by a number, without a mutex
 * of its own (its owner serialises access). A record joins by constructing
 * a Dictionary::Element member with its key and leaves when the element is
 * destroyed. A second record with a key already present logs the warning
 * "dictionary entry '", the key and "' is not unique" and is inserted all
 * the same; lookups then find one of them. Lookups are O(log n).
 *
 *   bool with_element(key, fn(T &), no_match_fn())   true when found
 *   bool exists(key)
 *   void for_each(fn(T &))                            ascending key order
 *   bool with_any_element(fn(T &))                    false when empty
 */
#ifndef ORVANE_PLATFORM_DICTIONARY_H
#define ORVANE_PLATFORM_DICTIONARY_H

#include "platform/log.h"

namespace Orvane {

template <typename T, typename KEY>
class Dictionary;

} // namespace Orvane

#endif
