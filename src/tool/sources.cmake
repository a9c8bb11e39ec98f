# Command modules of rk40913-tool (they use rk_core only).
list(APPEND RK_TOOL_SOURCES)
