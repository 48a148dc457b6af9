#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace tamberlo
{

/// One bridge record: an object with the given fields in the given order.
inline juce::var makeRecord (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

/// A field of a page record as a string ("" when missing; numbers and booleans as their text).
inline juce::String stringField (const juce::var& record, const char* name, const juce::String& fallback = {})
{
    return record.getProperty (name, fallback).toString();
}

/// A numeric field as a double, `fallback` when it is missing. A number that is not finite (an
/// overflowing literal such as 1e400 reads as infinity) counts as missing, so no infinity or NaN
/// from a page ever reaches a voice position, a gain or a ratio.
inline double numberField (const juce::var& record, const char* name, double fallback)
{
    const double value = (double) record.getProperty (name, fallback);
    return std::isfinite (value) ? value : fallback;
}

/// An integer field, `fallback` when it is missing. A fractional number is truncated towards
/// zero; one that is not finite or lies outside the int range counts as missing (converting it
/// would be undefined behaviour).
inline int intField (const juce::var& record, const char* name, int fallback)
{
    const auto value = record.getProperty (name, fallback);
    if (! value.isDouble() && ! value.isInt64())
        return (int) value;
    const double number = (double) value;
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    return number >= lowest && number <= highest ? (int) number : fallback;
}

} // namespace tamberlo
