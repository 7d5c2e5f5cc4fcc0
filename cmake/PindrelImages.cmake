# Helpers for the PE32 images that the build makes for the emulated process,
# with the cross tools of PindrelMingw.cmake.
#
#   pindrel_skin_engine_image(<output dll> <exports .def>)
#   pindrel_add_emulator_image(<path of the built image> <target that builds it>)

# The skin engine (resources/skin_engine/skin_engine.c) built with the exports
# the .def lists: the program's own engine, and in a test one without
# SkinH_AttachRes. Freestanding: no C run-time, no stack protector, no unwind
# tables, and no loops turned into memset/memcpy calls; a base-relocation
# table, entry _DllMain@12, undecorated export names. Stripped and without a
# time stamp: the symbol table would carry build paths, and the stored image
# is the same from every build tree and every build.
#
# The import libraries of the two modules the engine imports from are made
# beside each image, in the folder that asks for it, so that the image's
# rule depends only on files of its own folder (Make, unlike Ninja, cannot
# follow a file made by a rule of another folder).
function(pindrel_skin_engine_image out def)
  set(src ${PROJECT_SOURCE_DIR}/resources/skin_engine)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(name ${out} NAME_WE)
  set(import_dir ${dir}/${name}_imports)
  set(import_libs)
  foreach(module user32 pindrelskin)
    set(lib ${import_dir}/lib${module}.a)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${import_dir}
      COMMAND ${PINDREL_MINGW_DLLTOOL} --kill-at -d ${src}/${module}.def -l ${lib}
      DEPENDS ${src}/${module}.def
      COMMENT "Import library of ${module} for ${name}"
      VERBATIM)
    list(APPEND import_libs ${lib})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${PINDREL_MINGW_GCC} -O2 -ffreestanding -nostdlib -fno-stack-protector
            -fno-asynchronous-unwind-tables -fno-ident -fno-tree-loop-distribute-patterns
            -Wall -Wextra -Werror
            -shared -s -Wl,--no-insert-timestamp -Wl,--kill-at -Wl,--entry=_DllMain@12 -Wl,--dynamicbase
            -Wl,--image-base=0x10000000
            -o ${out} ${src}/skin_engine.c ${def} ${import_libs}
    DEPENDS ${src}/skin_engine.c ${src}/skin_format.h ${def} ${import_libs}
    COMMENT "Skin engine image ${out}"
    VERBATIM)
endfunction()

# Every PE32 image that the build makes for the emulated process is named
# here, so that the loader's tests can disassemble it and refuse the x86
# encodings that abort the emulator (tests/loader/untranslatable_encodings.h).
# A folder that builds such an image adds it once.
function(pindrel_add_emulator_image image target)
  set_property(GLOBAL APPEND PROPERTY PINDREL_EMULATOR_IMAGES ${image})
  set_property(GLOBAL APPEND PROPERTY PINDREL_EMULATOR_IMAGE_TARGETS ${target})
endfunction()
