# The gigabit family: its folder name in the update library, the port tool and the simulator
# (cmake/family_files.cmake).
set(LUMORA_FAMILY_NAME vosk)
