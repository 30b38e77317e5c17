#pragma once

#include <optional>

namespace ov {

// What the utilities read of the signed-in user's account record; the session layer's user
// record provides it.
class SignedInAccount {
public:
    virtual ~SignedInAccount() = default;
    // True while an account record from the service is held.
    virtual bool hasAccountRecord() const = 0;
    // The record's "bannerClosed"; none when the record or the value is missing.
    virtual std::optional<bool> bannerClosed() const = 0;
};

}  // namespace ov
