#!/usr/bin/perl
# Writes an Excel 97-2003 (.xls) sheet for the import tests: the path, and optionally the
# sheet's name, on the command line; the rows on standard input in UTF-8, one line a row,
# cells separated by tabs, each cell "s" and its text or "n" and its number ("" for none).
# With a sheet name, a first sheet of another name comes before it.
use strict;
use warnings;
use Encode qw(decode);
use Spreadsheet::WriteExcel;

my ($path, $name) = @ARGV;
die "usage: write_xls.pl FILE [SHEET]\n" unless defined $path;
$name = decode('UTF-8', $name) if defined $name;
my $book = Spreadsheet::WriteExcel->new($path) or die "cannot write $path: $!\n";
$book->add_worksheet(decode('UTF-8', 'ملاحظات')) if defined $name && length $name;
my $sheet = (defined $name && length $name) ? $book->add_worksheet($name) : $book->add_worksheet();
binmode STDIN, ':encoding(UTF-8)';
my $row = 0;
while (my $line = <STDIN>) {
    chomp $line;
    my @cells = split /\t/, $line, -1;
    for my $col (0 .. $#cells) {
        my ($kind, $value) = ($cells[$col] =~ /^(.)(.*)$/s) or next;
        if ($kind eq 's') {
            $sheet->write_string($row, $col, $value);
        } elsif ($kind eq 'n') {
            $sheet->write_number($row, $col, $value);
        }
    }
    $row++;
}
$book->close() or die "cannot close $path\n";
