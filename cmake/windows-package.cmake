# The Windows game as a player gets it.
set_target_properties(shooting-gallery PROPERTIES WIN32_EXECUTABLE ON)
