/*
 * Holds the process-wide slot for refreshing favourites, empty until a callback is installed.
 */
#include "widgets/chart/chart_area_state.h"

OwnedSlot<std::function<void()>> &favoritesRefreshHook()
{
    static OwnedSlot<std::function<void()>> slot;
    return slot;
}
