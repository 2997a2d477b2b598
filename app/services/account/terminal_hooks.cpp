/*
 * Holds the process-wide close hook slot, created on first use.
 */
#include "services/account/terminal_hooks.h"

OwnedSlot<TerminalCloseHook> &terminalCloseHook()
{
    static OwnedSlot<TerminalCloseHook> slot;
    return slot;
}
