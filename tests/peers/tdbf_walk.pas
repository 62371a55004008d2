{ Opens a dBASE table with Free Pascal's TDbf, which opens the production index beside it,
  and goes through the records in the order of each tag, two ways; prints for the C++ tests:

    tdbf_walk TABLE [shared]

    tag NAME TYPE            each tag TDbf found in the index file, and its key type
    walk NUMBER              the records as TDbf's index file walks the tag's tree
    browse NUMBER            the records as the table shows them in the tag's order

  Deleted records are shown, as they stand in the index. By default the table is opened
  exclusively. Shared, TDbf finds its place again after every step by searching the tree for
  the key it stands on, and it compares date keys as packed decimals, ten bytes of an
  eight-byte key: it cannot find an entry of a date tag of any dBASE IV file again, and its
  walk of a date tag never ends. So `shared` browses the text and number tags only. Closing,
  TDbf dates the table's header, so the tests give it copies. }
program tdbf_walk;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, db, dbf, dbf_idxfile;

var
  table: TDbf;
  tags: TStringList;
  index: TIndexFile;
  i: Integer;
  shared: Boolean;
begin
  shared := (ParamCount = 2) and (ParamStr(2) = 'shared');
  if (ParamCount < 1) or (ParamCount > 2) or ((ParamCount = 2) and not shared) then
  begin
    WriteLn(StdErr, 'usage: tdbf_walk TABLE [shared]');
    Halt(2);
  end;
  table := TDbf.Create(nil);
  tags := TStringList.Create;
  try
    try
      table.FilePathFull := ExtractFilePath(ExpandFileName(ParamStr(1)));
      table.TableName := ExtractFileName(ParamStr(1));
      table.Exclusive := not shared;
      table.ShowDeleted := True;
      table.Open;
      table.GetIndexNames(tags);
      index := table.DbfFile.MdxFile;
      for i := 0 to tags.Count - 1 do
      begin
        index.IndexName := tags[i];
        if shared and (index.KeyType = 'D') then
          continue;
        WriteLn('tag ', tags[i], ' ', index.KeyType);
        index.First;
        while index.Next do
          WriteLn('walk ', index.PhysicalRecNo);
        table.IndexName := tags[i];
        table.First;
        while not table.EOF do
        begin
          WriteLn('browse ', table.PhysicalRecNo);
          table.Next;
        end;
      end;
      table.Close;
    except
      on e: Exception do
      begin
        WriteLn(StdErr, 'TDbf: ', e.Message);
        Halt(1);
      end;
    end;
  finally
    tags.Free;
    table.Free;
  end;
end.
