// What the service did with a request, as its response envelope tells (TradeApiService::outcomeOf):
// it did it, it refused it (a 4xx status, or a well-formed answer with `success` false), or the
// outcome is unknown: a server error, or an answer cut short, unreadable or never come after the
// request went out. An unknown outcome is no refusal: the service may have acted on the request.
#pragma once

enum class ServiceOutcome { done, refused, unknown };
