#pragma once

// Knobs for tests only: the program itself never calls these, and SendMail runs with the
// defaults (30 s to connect, 120 s for the whole send, the system's trust store) unless a
// test changes them. The settings are process-wide and apply to the next SendMail calls.

#include <QString>

#include <chrono>

namespace korv::mail::testing {

// Time limits for connecting and for the whole send; a zero value keeps that limit's default.
void setTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds total);

// Trusts the CA certificates in this PEM file as well as the system's; "" trusts the
// system's alone again.
void setExtraCaFile(const QString& pemPath);

// Back to the defaults above.
void resetToDefaults();

}  // namespace korv::mail::testing
