"""Fixed-width records of the two data files for the end-to-end tests' Python parts, bytes in
and bytes out (NUL padding and all), as lib/records.sh writes them from the shell."""


def field(value, width):
    """`value` blank-padded, or cut, to `width` bytes."""
    return (value + b" " * width)[:width]


def customer(last, first):
    """A names.dat record of these names and blank addresses."""
    return field(last, 18) + field(first, 18) + b" " * 97


def transaction(first, last, gross):
    """A master.DAT record: one item at `gross`, no tax, delivery or payment."""
    return (field(first, 18) + field(last, 18) + field(gross, 10) + field(b"0", 10) * 3 +
            field(b"1", 5) + field(b"ITEM", 41) + b" " * 10)
