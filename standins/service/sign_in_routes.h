#pragma once

namespace ov::standins {

class ServiceStandin;

// Sign-up, guest password and e-mail, and QR sign-in with its approval by a signed-in client.
//
// QR sign-ins live under data()["qrLogins"][<loginRequestId>]: {"deviceInfo", "deviceType",
// "systemVersion", "confirmedBy" (user name, once approved), "script" (status codes answered
// before the real state, one per status request)}. data()["qrStatusScript"] is copied into the
// script of every new sign-in, so a test can script ids it does not know yet. A scripted 2
// signs in the demo account.
void installSignInRoutes(ServiceStandin &service);

}  // namespace ov::standins
