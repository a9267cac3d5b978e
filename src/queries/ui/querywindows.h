#pragma once
// The history query windows of "统计查询", in menu order. A new query window is its own files
// and one row in querywindows.cpp; the queries feature registers every row.
#include <span>

class QWidget;
struct QueryContext;

struct QueryWindowEntry
{
    const char16_t *id;
    const char16_t *caption;
    int position; // in "统计查询", after "轨迹回放" (10)
    // The window for the user's context; `owner` is the main window.
    QWidget *(*open)(const QueryContext &context, QWidget *owner);
};

std::span<const QueryWindowEntry> queryWindows();
