# Writes a C++ function FUNC that returns the text of file IN (one raw literal; the list is small), so a data file ships inside the binary.
file(READ "${IN}" text)
set(body "#include <string_view>\nnamespace mirelle {\nstd::string_view ${FUNC}() {\n  static constexpr std::string_view text = R\"__text__(${text})__text__\";\n  return text;\n}\n}  // namespace mirelle\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
