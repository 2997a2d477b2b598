/*
 * Reduces reply envelopes to lists of maps, dropping elements of other types. One reader settles
 * for an empty list when there is nothing usable, the other returns none so that callers can see a
 * failure; the coroutines await a request and apply such a check to its envelope.
 */
#include "services/trade/trade_api_lists.h"

#include "services/trade/trade_api_service.h"

namespace TradeApiLists {

Json mapsOf(const Json &list)
{
    Json maps = Json::array();
    for (const Json &element : list)
        if (element.is_object())
            maps.push_back(element);
    return maps;
}

Json mapsIn(const Json &envelope, std::initializer_list<const char *> keys)
{
    if (!envelope.is_object() || !envelope.contains("data"))
        return Json::array();
    const Json &data = envelope.at("data");
    if (data.is_array())
        return mapsOf(data);
    if (!data.is_object())
        return Json::array();
    // A null value lets the next key have its turn, but a present value that is no list ends the
    // search with an empty list.
    for (const char *key : keys) {
        const auto value = data.find(key);
        if (value == data.end() || value->is_null())
            continue;
        return value->is_array() ? mapsOf(*value) : Json::array();
    }
    return Json::array();
}

std::optional<Json> dataList(const Json &envelope)
{
    if (!envelope.is_object())
        return std::nullopt;
    const auto success = envelope.find("success");
    if (success != envelope.end() && *success == false)
        return std::nullopt;
    // A missing status passes; one that is present must be an integer from 200 to 299.
    const auto status = envelope.find("_http_status");
    if (status != envelope.end() &&
        (!status->is_number_integer() || *status < 200 || *status > 299))
        return std::nullopt;
    const auto data = envelope.find("data");
    if (data == envelope.end() || !data->is_array())
        return std::nullopt;
    return mapsOf(*data);
}

QCoro::Task<std::optional<Json>> dataListOf(QCoro::Task<Json> request)
{
    const Json envelope = co_await std::move(request);
    co_return dataList(envelope);
}

QCoro::Task<bool> succeededOf(QCoro::Task<Json> request)
{
    const Json envelope = co_await std::move(request);
    co_return TradeApiService::succeeded(envelope);
}

} // namespace TradeApiLists
