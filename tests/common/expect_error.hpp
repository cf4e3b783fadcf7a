#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/error.hpp"

// Expects statement to throw marlune::RunError whose text, as `text_of` reads it from the
// error, is exactly `expected`.
#define MARLUNE_EXPECT_RUN_ERROR_TEXT(statement, expected, text_of)           \
  do {                                                                        \
    std::string marlune_caught_;                                              \
    try {                                                                     \
      statement;                                                              \
      marlune_caught_ = "<no error>";                                         \
    } catch (const marlune::RunError& marlune_error_) {                       \
      marlune_caught_ = marlune_error_.text_of();                             \
    }                                                                         \
    EXPECT_EQ(marlune_caught_, std::string(expected)) << "from: " #statement; \
  } while (false)

// Expects statement to throw marlune::RunError with exactly the given message.
#define EXPECT_RUN_ERROR(statement, expected_message) \
  MARLUNE_EXPECT_RUN_ERROR_TEXT(statement, expected_message, what)

// Expects statement to throw marlune::RunError described exactly as given: what failed and
// where, with the message (RunError::Describe).
#define EXPECT_RUN_ERROR_DESCRIBED(statement, expected_description) \
  MARLUNE_EXPECT_RUN_ERROR_TEXT(statement, expected_description, Describe)
