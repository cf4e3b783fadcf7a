#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/error.hpp"

// Expects statement to throw marlune::RunError with exactly the given message.
#define EXPECT_RUN_ERROR(statement, expected_message)                                 \
  do {                                                                                \
    std::string marlune_caught_;                                                      \
    try {                                                                             \
      statement;                                                                      \
      marlune_caught_ = "<no error>";                                                 \
    } catch (const marlune::RunError& marlune_error_) {                               \
      marlune_caught_ = marlune_error_.what();                                        \
    }                                                                                 \
    EXPECT_EQ(marlune_caught_, std::string(expected_message)) << "from: " #statement; \
  } while (false)

// Expects statement to throw marlune::RunError described exactly as given: what failed and
// where, with the message (RunError::Describe).
#define EXPECT_RUN_ERROR_DESCRIBED(statement, expected_description)                       \
  do {                                                                                    \
    std::string marlune_caught_;                                                          \
    try {                                                                                 \
      statement;                                                                          \
      marlune_caught_ = "<no error>";                                                     \
    } catch (const marlune::RunError& marlune_error_) {                                   \
      marlune_caught_ = marlune_error_.Describe();                                        \
    }                                                                                     \
    EXPECT_EQ(marlune_caught_, std::string(expected_description)) << "from: " #statement; \
  } while (false)
