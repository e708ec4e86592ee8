/* Stands in for a library whose subsystem has no units yet. */
typedef int zil_empty_unit;
