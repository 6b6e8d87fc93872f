/*
 * Copies the first dictionary and assigns the second's entries over that copy, so neither argument
 * is changed.
 */
#include "sdk/core/ZRUtilsDictionary.h"

pf::Value ZRUtilsMergeDictionary(const pf::Value& first, const pf::Value& second)
{
    pf::Dictionary out = first.isDictionary() ? first.dictionaryValue() : pf::Dictionary{};
    if (second.isDictionary())
        for (const auto& [key, value] : second.dictionaryValue())
            out[key] = value;
    return pf::Value(std::move(out));
}
