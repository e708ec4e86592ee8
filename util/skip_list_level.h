/*
 * Levels of new skip list entries.
 */
#ifndef ZIL_UTIL_SKIP_LIST_LEVEL_H
#define ZIL_UTIL_SKIP_LIST_LEVEL_H

/* Draws a level in 1 ... ZIL_SL_MAX_LEVEL: 1 with probability 1/2, 2 with
 * 1/4, and so on. All lists share one generator, set up by the first draw of
 * the process (safe when two threads make it together); the draws
 * themselves must not run at the same time. */
int zil_sl_draw_level(void);

#endif /* ZIL_UTIL_SKIP_LIST_LEVEL_H */
