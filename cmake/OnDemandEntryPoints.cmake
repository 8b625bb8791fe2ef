# Writes a C++ source of entry points for every function a shared library exports, for a
# program that calls the library without naming it for the loader (vornik_link_on_demand).
# Run as a script at build time:
#   cmake -DNM=<nm> -DLIBRARY=<library file> -DSONAME=<its soname> -DID=<C identifier>
#         -DOUTPUT=<file.cpp> -P OnDemandEntryPoints.cmake
# Each entry point is a hidden function of the library's (mangled) name in a section of its
# own, so that a link with --gc-sections keeps only those the program calls. It jumps to the
# function's address in its slot; while the slot is empty it passes its number to
# zelkOnDemandFunction (core/libraries/OnDemandLibrary.h), which opens the library, resolves
# the function and fills the slot, with every argument register kept for the jump.
execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list the functions of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(names "")
set(entries "")
set(index 0)
foreach(line IN LISTS symbols)
  # "<name>[@@<default version>] <type> <value> <size>": the library's functions by the names a
  # link binds. Weak ones are left out: they are inline copies a program makes of its own, and a
  # strong entry point of that name would stand in for the program's copy.
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(@@[^ ]+)? T ")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR offset "${index} * 8")
  string(APPEND names "    .asciz \"${name}\"\n")
  string(APPEND entries
    "    .section .text.${name},\"ax\",@progbits\n"
    "    .globl ${name}\n"
    "    .hidden ${name}\n"
    "    .type ${name}, @function\n"
    "${name}:\n"
    "    movq ${ID}_functions+${offset}(%rip), %r11\n"
    "    testq %r11, %r11\n"
    "    jz 1f\n"
    "    jmp *%r11\n"
    "1:  movl $${index}, %r11d\n"
    "    jmp ${ID}_open\n"
    "    .size ${name}, .-${name}\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports no functions")
endif()
math(EXPR slots "${index} * 8")

# The first call of a function: the argument registers (integer and vector, and %rax, the
# vector count of a variadic call) are kept on a stack aligned to 16 bytes for the call, then
# restored for the jump to the function, which returns to the caller itself.
set(source "// Generated at build time from ${LIBRARY} by cmake/OnDemandEntryPoints.cmake.
#include \"core/libraries/OnDemandLibrary.h\"

asm(R\"(
    .section .rodata.${ID}_names,\"a\"
${ID}_names:
${names}    .byte 0
${ID}_soname:
    .asciz \"${SONAME}\"
    .section .bss.${ID}_functions,\"aw\",@nobits
    .balign 8
${ID}_functions:
    .zero ${slots}
${ID}_handle:
    .zero 8
    .section .text.${ID}_open,\"ax\",@progbits
${ID}_open:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movl %r11d, %edi
    leaq ${ID}_soname(%rip), %rsi
    leaq ${ID}_names(%rip), %rdx
    leaq ${ID}_functions(%rip), %rcx
    leaq ${ID}_handle(%rip), %r8
    call zelkOnDemandFunction@PLT
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
${entries}    .section .note.GNU-stack,\"\",@progbits
)\");
")
include("${CMAKE_CURRENT_LIST_DIR}/GeneratedSource.cmake")
vornik_write_generated("${OUTPUT}" "${source}")
