/* MORVANTE.COM: a flat binary loaded at offset 100h of one segment (written
   as ELF, then flattened by objcopy; see cmake/dos.cmake). */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The program segment prefix that DOS puts ahead of the image. */
psp_command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;

    /* Not in the file: the BSS, cleared by the start-up, then the stack. */
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
        . = ALIGN(16);
        . += 4096;
        __stack_top = .;
    }
    __paragraphs_needed = (__stack_top + 15) / 16;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would never run: the start-up does not call them")
ASSERT(__stack_top <= 0xFFF0, "image, BSS and stack must fit in one 64 KiB segment")
/* The start-up refuses to run in less than __paragraphs_needed paragraphs
   and then loads __stack_top into ESP: the claim must cover the stack. */
ASSERT(__paragraphs_needed * 16 >= __stack_top, "__paragraphs_needed does not reach __stack_top")
