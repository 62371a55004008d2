{ Writes a dBASE IV table and its production index with Free Pascal's TDbf, for the C++
  tests to read with the store:

    tdbf_write FOLDER < ROWS

  Creates FOLDER/tdbf.dbf (Windows-1252, whose keys TDbf orders by their bytes) with the fields
  CODE C(10), NAME C(20), PRICE N(8,2), QTY N(9,0), DAY D, and FOLDER/tdbf.mdx with the tags
  INDCODE, INDNAME, INDPRICE and INDQTY (TDbf makes no tags on dates). ROWS has a record a
  line, tab-separated: 1 for a record deleted after it was added (0 otherwise), CODE, NAME,
  PRICE (decimal point), QTY, DAY (YYYYMMDD, or nothing for a blank date). }
program tdbf_write;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, db, dbf;

var
  table: TDbf;
  line: string;
  cells: TStringList;
  numbers: TFormatSettings;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(StdErr, 'usage: tdbf_write FOLDER < ROWS');
    Halt(2);
  end;
  numbers := DefaultFormatSettings;
  numbers.DecimalSeparator := '.';
  table := TDbf.Create(nil);
  cells := TStringList.Create;
  cells.Delimiter := #9;
  cells.StrictDelimiter := True;
  try
    try
      table.FilePathFull := IncludeTrailingPathDelimiter(ExpandFileName(ParamStr(1)));
      table.TableName := 'tdbf.dbf';
      table.TableLevel := 4;
      table.LanguageID := $57;
      table.Exclusive := True;
      table.FieldDefs.Add('CODE', ftString, 10);
      table.FieldDefs.Add('NAME', ftString, 20);
      with table.FieldDefs.AddFieldDef do
      begin
        Name := 'PRICE';
        DataType := ftFloat;
        Size := 8;
        Precision := 2;
      end;
      table.FieldDefs.Add('QTY', ftInteger);
      table.FieldDefs.Add('DAY', ftDate);
      table.CreateTable;
      table.Open;
      table.AddIndex('INDCODE', 'CODE', []);
      table.AddIndex('INDNAME', 'NAME', []);
      table.AddIndex('INDPRICE', 'PRICE', []);
      table.AddIndex('INDQTY', 'QTY', []);
      while not EOF(Input) do
      begin
        ReadLn(line);
        if line = '' then
          continue;
        cells.DelimitedText := line;
        table.Append;
        table.FieldByName('CODE').AsString := cells[1];
        table.FieldByName('NAME').AsString := cells[2];
        table.FieldByName('PRICE').AsFloat := StrToFloat(cells[3], numbers);
        table.FieldByName('QTY').AsInteger := StrToInt(cells[4]);
        if cells[5] <> '' then
          table.FieldByName('DAY').AsDateTime := EncodeDate(StrToInt(Copy(cells[5], 1, 4)),
            StrToInt(Copy(cells[5], 5, 2)), StrToInt(Copy(cells[5], 7, 2)));
        table.Post;
        if cells[0] = '1' then
          table.Delete;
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
    cells.Free;
    table.Free;
  end;
end.
