/* The one unit of libzil.lib.so itself: the library is made of the
 * static libraries of the layers, taken whole. */
typedef int zil_shared_library_unit;
