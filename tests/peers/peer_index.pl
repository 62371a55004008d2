#!/usr/bin/perl
# Walks every tag of a production index file (.MDX) with Debian's XBase::Index and prints
# what it finds, for the C++ tests to compare:
#
#   peer_index.pl FILE.MDX CODEPAGE
#
#   tag NAME TYPE               each tag, as the tag table names it (C, N or D)
#   key RECORD<TAB>VALUE        its entries in the order of the tree
#
# Values in UTF-8: text without trailing blanks, numbers as shortest decimal text with a
# point, dates as YYYY-MM-DD (a blank date as nothing).
use strict;
use warnings;
use Encode qw(decode encode);
use XBase::Index;

my ($file, $codepage) = @ARGV;
die "usage: peer_index.pl FILE.MDX CODEPAGE\n" unless defined $codepage;
binmode STDOUT;

# Packed decimal: 0x34 plus the digits before the point, the digit count and sign, then
# the digits two to a byte.
sub number_text {
  my ($key) = @_;
  my @b = unpack 'C*', $key;
  my $digits = '';
  $digits .= sprintf '%02x', $b[$_] for 2 .. $#b;
  $digits =~ s/0+$//;
  return '0' if $digits eq '';
  my $before = $b[0] - 0x34;
  my $text;
  if ($before <= 0) {
    $text = '0.' . ('0' x -$before) . $digits;
  } elsif ($before >= length $digits) {
    $text = $digits . ('0' x ($before - length $digits));
  } else {
    $text = substr($digits, 0, $before) . '.' . substr($digits, $before);
  }
  return (($b[1] & 0x80) ? '-' : '') . $text;
}

# The Julian day number of a date key back to the calendar (Fliegel and Van Flandern); a
# blank date is keyed as 21474835648, as dBASE keys it.
sub date_text {
  my ($key) = @_;
  my $jd = unpack 'd<', $key;
  return '' if $jd == 21474835648;
  my $l = int($jd) + 68569;
  my $n = int(4 * $l / 146097);
  $l -= int((146097 * $n + 3) / 4);
  my $i = int(4000 * ($l + 1) / 1461001);
  $l = $l - int(1461 * $i / 4) + 31;
  my $j = int(80 * $l / 2447);
  my $day = $l - int(2447 * $j / 80);
  $l = int($j / 11);
  my $month = $j + 2 - 12 * $l;
  my $year = 100 * ($n - 49) + $i + $l;
  return sprintf '%04d-%02d-%02d', $year, $month, $day;
}

my $index = XBase::Index->new($file) or die "XBase::Index: " . XBase::Index->errstr;
for my $name ($index->tags) {
  my $tag = XBase::Index->new($file, 'tag' => $name) or die "XBase::Index: " . XBase::Index->errstr;
  my $type = $tag->{'tags'}{$name}{'key_type'};
  print "tag $name $type\n";
  $tag->prepare_select;
  while (my ($key, $record) = $tag->fetch) {
    my $value;
    if ($type eq 'N') {
      $value = number_text($key);
    } elsif ($type eq 'D') {
      $value = date_text($key);
    } else {
      $value = encode('UTF-8', decode($codepage, $key));
      $value =~ s/ +$//;
    }
    print "key $record\t$value\n";
  }
}
