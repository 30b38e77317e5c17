#pragma once

namespace ov::standins {

class ServiceStandin;

// The account pages' paths: changing the password, removing a device and naming the device a
// session was issued to.
struct AccountRoutes {
    static void install(ServiceStandin &service);
};

}  // namespace ov::standins
