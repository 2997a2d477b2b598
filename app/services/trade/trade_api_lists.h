// Reading the list answers of the trade operations: the map elements of a list, the list in an
// envelope's `data`, and the coroutines that turn a request into its list.
#pragma once

#include "base/json.h"

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <optional>

namespace TradeApiLists {

// The elements of `list` that are maps, in order.
Json mapsOf(const Json &list);

// The maps of `data` when it is a list; else of the first of `keys` present (not null) in a
// `data` map, when that is a list; else an empty list.
Json mapsIn(const Json &envelope, std::initializer_list<const char *> keys);

// The maps of `data` when it is a list, `success` is not false and the status (when known) is
// 2xx; none otherwise, so that a failed request is told apart from an empty list.
std::optional<Json> dataList(const Json &envelope);

QCoro::Task<std::optional<Json>> dataListOf(QCoro::Task<Json> request);
QCoro::Task<bool> succeededOf(QCoro::Task<Json> request);

// The list of a `try` reader, or `empty` when it failed.
template <typename T> QCoro::Task<T> orEmpty(QCoro::Task<std::optional<T>> list, T empty)
{
    std::optional<T> answer = co_await std::move(list);
    co_return answer ? std::move(*answer) : std::move(empty);
}

} // namespace TradeApiLists
